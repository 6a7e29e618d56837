// The book endpoints that carry files: the cover picture (checked by its first bytes, capped in
// size), the DOCX manuscript import (parse, then create the book from the chosen chapters) and
// the export's content type.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "service/data/endpoints.h"

namespace pennox::service::data {

inline constexpr size_t kMaxCoverBytes = 5u << 20;

// "image/png", "image/jpeg" or "image/webp" for a complete picture of one of these types,
// judged by its bytes (never by its name); empty for anything else, a truncated one included.
std::string_view cover_type(std::string_view bytes);

// Answers the cover, import and export-type requests; nullopt for every other path.
std::optional<DataResponse> handle_book_file_request(const DataRequest& r, const Runner& run,
                                                     const WithState& with_state);

// The export's file, written by the export straight into `file` (the command's answer, a JSON
// array of numbers, is never made: four times the file as text, sixteen times once parsed).
// `args` are the export command's; an error answer, or nullopt.
std::optional<DataResponse> export_file(const DataRequest& r, const WithState& with_state,
                                        const nlohmann::json& args, std::string& file);

// The export's content type for the request body's "format".
std::string export_content_type(std::string_view body);
// The Content-Disposition of an export named after the book: an attachment with an ASCII
// `filename` for every client and the exact name in `filename*` (RFC 6266, UTF-8).
std::string export_disposition(std::string_view body, std::string_view title);

}  // namespace pennox::service::data
