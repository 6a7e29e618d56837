// What the series synchronisation's service files share: the repositories they call and the
// optional-text view the cipher takes. Included by the service's .cpp files only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "domains/series/repo.h"
#include "domains/series_character/repo.h"
#include "domains/series_location/repo.h"
#include "domains/series_spell/repo.h"
#include "domains/series_world/repo.h"
#include "helpers/field_cipher_rows.h"

namespace pennox::sync::series_sync::SeriesSyncService::parts {

namespace SR = domains::series::SeriesRepository;
namespace SCR = domains::series_character::SeriesCharacterRepository;
namespace SLR = domains::series_location::SeriesLocationRepository;
namespace SWR = domains::series_world::SeriesWorldRepository;
namespace SSR = domains::series_spell::SeriesSpellRepository;
using helpers::FieldCipher;
using OptText = std::optional<std::string>;

inline std::optional<std::string_view> view(const OptText& t) {
  return t ? std::optional<std::string_view>(*t) : std::nullopt;
}

}  // namespace pennox::sync::series_sync::SeriesSyncService::parts
