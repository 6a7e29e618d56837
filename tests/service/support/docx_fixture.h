// Small manuscripts built in memory: ZIP archives of given entries, and DOCX files whose body is
// given as paragraphs, with a style sheet that names "Heading1" a first-level heading.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pennox::test {

std::string zip_of(const std::vector<std::pair<std::string, std::string>>& entries);

// One paragraph's XML, of the style when one is given ("Heading1").
std::string docx_paragraph(std::string_view text, std::string_view style = "");
// A DOCX holding `body` (paragraphs' XML) in its document.
std::string docx_of(const std::string& body);

}  // namespace pennox::test
