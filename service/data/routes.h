// The data area's routes: every endpoint of the server copy of books and series (the table of
// service/data/endpoints.h), the cover, the DOCX import and the export, all for a signed-in author.
#pragma once

namespace pennox::service {

void register_data_routes();

}  // namespace pennox::service
