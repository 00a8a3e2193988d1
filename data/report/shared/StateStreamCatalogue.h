#pragma once

#include "data/report/shared/BaseStateStream.h"

#include <memory>
#include <string>
#include <vector>

// Every stream type by its Type text. A fixed type has one stream per listed ID (most: one with an empty
// ID), built by the report manager at start; a dynamic type is built by its component with an ID of its own.
struct StateStreamType {
    const char* type;
    std::vector<std::string> fixedIds;  // empty for a dynamic type
    std::unique_ptr<CBaseStateStream> (*create)(const std::string& id);
};

const std::vector<StateStreamType>& StateStreamTypes();

// One stream of every fixed type and ID, in the order of the catalogue.
std::vector<std::unique_ptr<CBaseStateStream>> CreateFixedStateStreams();
// A stream of the named type, or null when the type is not known; types of one instance ignore the ID.
std::unique_ptr<CBaseStateStream> CreateStateStream(const std::string& type, const std::string& id);
