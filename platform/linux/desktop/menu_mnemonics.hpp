#pragma once
// Mnemonics for the menu bar, so Alt and a letter open a menu and a letter picks an item, as in
// GNOME applications. Titles stay as the menu tree gives them: the mnemonic form only marks one
// letter with an underscore (and doubles the title's own underscores, which would otherwise mark
// one), so the shown and accessible text is the title itself.

#include <string>
#include <vector>

namespace platform::linux_backend {

// The mnemonic forms of sibling titles, in order. Each gets a letter no sibling has and none of
// `taken` (letters that fixed items among them use): a standard menu its usual one (File F, Edit
// E, View V, Window W, Help H), otherwise the first free initial of one of its words, else its
// first free letter or digit. Letters compare without case. A title with no free letter gets
// none.
std::vector<std::string> mnemonic_titles(const std::vector<std::string>& titles,
                                         const std::string& taken = "");

// The letter a mnemonic form marks, lower case, or 0.
char mnemonic_letter(const std::string& mnemonic_title);

}  // namespace platform::linux_backend
