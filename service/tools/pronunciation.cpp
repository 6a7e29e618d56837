/*
 * Turns a word into IPA: the constructor starts espeak-ng, and ipa() switches the voice when
 * needed and joins the phonemes of each clause.
 */
#include "service/tools/pronunciation.h"

#include <espeak-ng/speak_lib.h>

#include "service/tools/text_units.h"

namespace pennox::service::tools {

Pronouncer::Pronouncer() {
  std::lock_guard lock(mutex_);
  available_ = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr,
                                 espeakINITIALIZE_DONT_EXIT) > 0;
}

std::string Pronouncer::ipa(std::string_view word, bool english) {
  std::string text(trim_ascii(word));
  if (!available_ || text.empty()) return {};
  std::lock_guard lock(mutex_);
  int want = english ? 1 : 0;
  // voice_ changes only after a successful switch, so a failed one is tried again on the next
  // call.
  if (voice_ != want) {
    if (espeak_SetVoiceByName(english ? "en-us" : "fr") != EE_OK) return {};
    voice_ = want;
  }
  std::string out;
  const void* p = text.c_str();
  // espeak_TextToPhonemes moves p past the clause it has read and sets it to null at the end of
  // the text, which ends the loop.
  while (p) {
    const char* ph = espeak_TextToPhonemes(&p, espeakCHARS_UTF8, 0x02);  // IPA as UTF-8
    if (!ph) break;
    if (!out.empty() && *ph) out += ' ';
    out += ph;
  }
  return std::string(trim_ascii(out));
}

}  // namespace pennox::service::tools
