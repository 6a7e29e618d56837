// One chapter link of a book's story, in clear text: the element of the chapter lists of
// incidents, plot points and acts. The chapter domain declares it; plot elements share it.
#pragma once

#include "domains/chapter/records.h"

namespace pennox::domains::incident {

using chapter::ActChapter;

}  // namespace pennox::domains::incident
