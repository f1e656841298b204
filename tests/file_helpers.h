#pragma once

#include <optional>
#include <string>

// A new empty directory under the system's temporary directory.
std::string makeTempDir();

// The whole content of a file, or nullopt when it does not exist or cannot be read.
std::optional<std::string> readFile(const std::string& path);

void writeFile(const std::string& path, const std::string& content);
