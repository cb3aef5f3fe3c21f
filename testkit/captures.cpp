#include "captures.hpp"

#include <fstream>
#include <sstream>

std::string read_capture(const std::string& name) {
    std::ifstream in(std::string(NMEA_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<std::string> capture_lines(const std::string& name) {
    std::istringstream in(read_capture(name));
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}
