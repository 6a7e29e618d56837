/*
 * Runs a table of addresses through opener_target and compares each result with the exact text to
 * be handed on, or with no value where the address is refused. Web and phone addresses come back
 * unchanged, while a mail address keeps only its subject, body, cc and bcc fields.
 */
#include "shell/core/opener.h"

#include <gtest/gtest.h>

namespace pennox::shell {
namespace {

// Which addresses are opened at all is the rule of http_scope_test; here, what is handed on.
TEST(Opener, HandsOnWebAndPhoneAddressesAsTheyAreAndMailAddressesWithTheirWritingFieldsOnly) {
  struct Case {
    std::string url;
    // Compared as a whole string, so order, case and escapes count: %73ubject is recognised as
    // subject yet keeps its spelling.
    std::optional<std::string> handed;
  };
  // A second ? belongs to the field's value and comes back as %3F, a fragment is cut off, and
  // empty pieces between & vanish, so ?&&subject& gives ?subject.
  const std::vector<Case> cases = {
      {"https://example.org/a?b=c#d", "https://example.org/a?b=c#d"},
      {"http://example.org/", "http://example.org/"},
      {"tel:0123456789", "tel:0123456789"},
      {"mailto:rene@example.org", "mailto:rene@example.org"},
      {"mailto:rene@example.org?subject=Salut&body=Bonjour%20!&cc=a@example.org&bcc=b@example.org",
       "mailto:rene@example.org?subject=Salut&body=Bonjour%20!&cc=a@example.org&bcc=b@example.org"},
      // A local file named to the mail program never reaches it, under any spelling.
      {"mailto:rene@example.org?attach=/etc/passwd", "mailto:rene@example.org"},
      {"mailto:rene@example.org?subject=x&attachment=file:///home/u/.ssh/id_ed25519&body=y",
       "mailto:rene@example.org?subject=x&body=y"},
      {"mailto:rene@example.org?ATTACH=/etc/passwd&Subject=x", "mailto:rene@example.org?Subject=x"},
      {"mailto:rene@example.org?%61ttach=/etc/passwd&%73ubject=x",
       "mailto:rene@example.org?%73ubject=x"},
      {"mailto:rene@example.org?to=c@example.org&in-reply-to=x&subject=s",
       "mailto:rene@example.org?subject=s"},
      {"mailto:rene@example.org?subject=a?attach=/etc/passwd",
       "mailto:rene@example.org?subject=a%3Fattach=/etc/passwd"},
      {"mailto:rene@example.org?body=x#attach=/etc/passwd", "mailto:rene@example.org?body=x"},
      {"mailto:rene@example.org?&&subject&", "mailto:rene@example.org?subject"},
      {"file:///etc/passwd", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(opener_target(c.url), c.handed) << c.url;
}

}  // namespace
}  // namespace pennox::shell
