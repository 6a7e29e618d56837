// The headless harness's answer line, {"ok": RESULT} or {"err": ERROR}, written straight from the
// answer: a long answer (a library with its covers) is never copied into a second text first.
#pragma once

#include <ostream>

#include "lib/dispatch.h"

namespace pennox::lib {

void write_answer_line(std::ostream& out, const Answer& answer);

}  // namespace pennox::lib
