// The book's assistant switch. The assistant runs on the service only, so the switch is the
// service's own: the local store's format has no place for it and the desktop never stores it.
// It is kept in a table of the service beside the shared ones in the author's store, created on
// first use; a book never switched counts as on.
#pragma once

#include <optional>
#include <string>

#include "service/data/endpoints.h"

namespace pennox::service::data {

// Answers PATCH book/tool-setting for the assistant ("lumora"); nullopt for every other request.
std::optional<DataResponse> handle_assistant_switch(const DataRequest& r, const WithState& with_state);

// The switch of the author's book; nullopt when the store cannot be read.
std::optional<bool> assistant_enabled(const DataRequest& r, const WithState& with_state,
                                      const std::string& book_id);

}  // namespace pennox::service::data
