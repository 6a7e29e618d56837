/*
 * Streams an answer's JSON verbatim between a fixed prefix and brace, then flushes so that a
 * waiting reader gets it at once.
 */
#include "lib/ipc_line.h"

namespace pennox::lib {

void write_answer_line(std::ostream& out, const Answer& answer) {
  out << (answer.ok ? "{\"ok\":" : "{\"err\":");
  out.write(answer.json.data(), static_cast<std::streamsize>(answer.json.size()));
  out << "}\n" << std::flush;
}

}  // namespace pennox::lib
