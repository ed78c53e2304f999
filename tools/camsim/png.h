// The cameras' pictures, drawn and encoded here so the simulator ships no
// image files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velvo::camsim {

// A PNG of 8-bit RGB pixels, `rgb` holding width * height * 3 bytes row by row.
std::string EncodePng(int width, int height, const std::vector<uint8_t>& rgb);

// A square picture of a camera lens whose colours follow from `key` (the
// serial number), so each camera is told apart at a glance and keeps its
// picture from run to run.
std::string AvatarPng(std::string_view key, int size = 64);

}  // namespace velvo::camsim
