#pragma once

#include <vector>

class LKRenderable;

// The flat list of renderables gathered from the item tree for one frame (not owned).
using LKRenderList = std::vector<LKRenderable*>;
