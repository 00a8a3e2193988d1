#pragma once

#include "utilities/app_bus/AppBusNode.h"

#include <memory>
#include <string>

// A new packet with its command and kind; routes, status and payloads at their defaults.
std::unique_ptr<CAppBusPacket> MakePacket(const std::string& verb, const std::string& resource,
                                          const std::string& type = "-");

// Hands the packet to the queue. When there is no queue or it is full, logs a Warning under the category and
// deletes the packet; false then.
bool PostPacket(CAppBusQueue* queue, std::unique_ptr<CAppBusPacket> packet, const char* category);

// The text in a payload slot, empty when the slot holds none.
std::string PayloadText(const CAppBusPacket& packet, CAppBusPacket::PayloadIndex index);
