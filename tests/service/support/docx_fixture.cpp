/*
 * Builds ZIP and DOCX files as strings, without touching the disk. docx_paragraph makes pieces of
 * XML, docx_of wraps them in a document with a style sheet, and zip_of packs the named entries
 * with libzip.
 */
#include "service/support/docx_fixture.h"

#include <zip.h>

namespace pennox::test {

std::string zip_of(const std::vector<std::pair<std::string, std::string>>& entries) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &err);
  // zip_close gives up the archive's reference to the source; this extra one keeps the written
  // bytes readable afterwards.
  zip_source_keep(src);
  zip_t* z = zip_open_from_source(src, ZIP_TRUNCATE, &err);
  for (const auto& [name, data] : entries) {
    // The 0 leaves ownership of the data with the caller, and libzip reads it only at zip_close,
    // so entries must live until then.
    zip_file_add(z, name.c_str(), zip_source_buffer(z, data.data(), data.size(), 0), ZIP_FL_ENC_UTF_8);
  }
  zip_close(z);
  zip_source_open(src);
  zip_source_seek(src, 0, SEEK_END);
  zip_int64_t size = zip_source_tell(src);
  zip_source_seek(src, 0, SEEK_SET);
  std::string out(static_cast<size_t>(size), '\0');
  zip_source_read(src, out.data(), static_cast<zip_uint64_t>(size));
  zip_source_close(src);
  zip_source_free(src);
  zip_error_fini(&err);
  return out;
}

// The text goes in unescaped, so the caller must pass valid XML content.
std::string docx_paragraph(std::string_view text, std::string_view style) {
  std::string p = "<w:p>";
  if (!style.empty()) p += "<w:pPr><w:pStyle w:val=\"" + std::string(style) + "\"/></w:pPr>";
  return p + "<w:r><w:t>" + std::string(text) + "</w:t></w:r></w:p>";
}

std::string docx_of(const std::string& body) {
  const std::string ns = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
  return zip_of({{"word/document.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document " + ns +
                                           "><w:body>" + body + "<w:sectPr/></w:body></w:document>"},
                 {"word/styles.xml", "<w:styles " + ns +
                                         "><w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name "
                                         "w:val=\"heading 1\"/></w:style></w:styles>"}});
}

}  // namespace pennox::test
