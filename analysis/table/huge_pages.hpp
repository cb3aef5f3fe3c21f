#pragma once
// Large buffers filled once as a file opens, backed by huge pages where the
// system offers them. Plain C++, no Qt. Part of analysis_table.

#include <cstddef>
#include <vector>

namespace analysis {

// Asks that the pages of a buffer not yet written be huge ones (2 MB on
// x86-64 Linux, where transparent huge pages are given when asked): filling
// it then costs one page fault every 2 MB instead of one every 4 KB, which
// on a virtual machine is a good part of reading a large file. Nothing
// changes in what the buffer holds; below a few megabytes, or on a system
// without such pages (Windows), nothing is asked.
void advise_huge_pages(const void* data, std::size_t bytes);

// Room for `count` values in all, asked in huge pages: in a std::vector, a
// std::string, a QVector.
template <class Container>
void reserve_in_huge_pages(Container& values, std::size_t count) {
    values.reserve(static_cast<decltype(values.capacity())>(count));
    advise_huge_pages(values.data(), static_cast<std::size_t>(values.capacity()) * sizeof(*values.data()));
}

// `count` copies of `value`, asked in huge pages.
template <class T>
void assign_in_huge_pages(std::vector<T>& values, std::size_t count, const T& value) {
    values.clear();
    reserve_in_huge_pages(values, count);
    values.assign(count, value);
}

}  // namespace analysis
