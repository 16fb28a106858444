#pragma once
// The site's own scripts and the search's index. No page needs them: every
// page reads in full without script; they sort tables and search names.

#include <string>
#include <string_view>

namespace fragtally::web {

// Sorts every table.sortable by the column whose heading was clicked: a
// column of numbers largest first on the first click, text from A; each
// further click turns the order round. Every <tbody> is sorted by itself.
extern const char* const kSortScript;

// The search page's script: filters the index (kSearchIndexFile) as the
// reader types, the matches as links built from text nodes only.
extern const char* const kSearchScript;

inline constexpr const char* kSearchIndexFile = "search-index.js";
// The index file is this, a JSON document, and ";\n".
inline constexpr const char* kSearchIndexPrefix = "window.fragtallySearchIndex = ";

// The bytes as a JSON string literal, quotes included: valid UTF-8 as its
// characters, any other byte as the Latin-1 character it stands for (the
// names' rule, common/utf8.h); " \ and control characters escaped, and
// < > & U+2028 U+2029 as \u escapes, so that the literal is safe in any
// script file or element.
std::string JsonString(std::string_view bytes);

}  // namespace fragtally::web
