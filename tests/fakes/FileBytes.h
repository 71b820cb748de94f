#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fakes {

// A test file's bytes, read and written whole.
inline std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

inline void WriteBytes(const std::filesystem::path& path, const std::string& data)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
}

} // namespace fakes
