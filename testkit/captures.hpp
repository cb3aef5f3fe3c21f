#pragma once
// Real receiver captures from tests/data.

#include <string>
#include <vector>

// The capture's bytes as they are; empty when it cannot be read.
std::string read_capture(const std::string& name);

// Its lines without line ends and trailing blanks; empty lines left out.
std::vector<std::string> capture_lines(const std::string& name);
