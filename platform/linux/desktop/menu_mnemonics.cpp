/*
 * Picks a letter for each title so that siblings do not clash, then writes the title with an
 * underscore before it. mnemonic_titles keeps the letters in use in one lower-case string and goes
 * over the titles twice, the standard ones first and then the rest through free_index; marked
 * builds the texts at the end. mnemonic_letter reads such a text back.
 */
#include "platform/linux/desktop/menu_mnemonics.hpp"

#include <optional>
#include <string_view>

namespace platform::linux_backend {
namespace {

// ASCII only: the bytes of an accented UTF-8 letter pass through unchanged and letter_or_digit
// rejects them, so such a letter is not marked.
char folded(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool letter_or_digit(char c) {
    c = folded(c);
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

std::optional<char> usual_letter(std::string_view title) {
    struct Usual {
        std::string_view title;
        char letter;
    };
    static constexpr Usual usual[] = {
        {"File", 'f'}, {"Edit", 'e'}, {"View", 'v'}, {"Window", 'w'}, {"Help", 'h'},
    };
    for (const auto& entry : usual)
        if (entry.title == title) return entry.letter;
    return std::nullopt;
}

// The index of the letter to mark: the first free word initial, else the first free letter.
std::optional<std::size_t> free_index(const std::string& title, const std::string& used) {
    auto is_free = [&](std::size_t i) {
        return letter_or_digit(title[i]) && used.find(folded(title[i])) == std::string::npos;
    };
    for (std::size_t i = 0; i < title.size(); ++i)
        if ((i == 0 || title[i - 1] == ' ') && is_free(i)) return i;
    for (std::size_t i = 0; i < title.size(); ++i)
        if (is_free(i)) return i;
    return std::nullopt;
}

// With the title "a_b" and index 2 the result is "a___b": the title's own underscore doubled, then
// the mark before b.
std::string marked(const std::string& title, std::optional<std::size_t> index) {
    std::string out;
    for (std::size_t i = 0; i < title.size(); ++i) {
        if (index && i == *index) out += '_';
        out += title[i];
        if (title[i] == '_') out += '_';
    }
    return out;
}

}  // namespace

std::vector<std::string> mnemonic_titles(const std::vector<std::string>& titles,
                                         const std::string& taken) {
    std::string used;
    for (char c : taken) used += folded(c);
    std::vector<std::optional<std::size_t>> chosen(titles.size());
    std::vector<bool> done(titles.size(), false);
    // The usual letters first, so an own title earlier on the bar cannot take View's V.
    for (std::size_t t = 0; t < titles.size(); ++t) {
        auto letter = usual_letter(titles[t]);
        // A second "File" finds f in use, so it waits for the later pass and becomes "F_ile" if i
        // is free.
        if (!letter || used.find(*letter) != std::string::npos) continue;
        // The title equals the table's entry, so its capital is found at index 0.
        chosen[t] = titles[t].find(char(*letter - 'a' + 'A'));
        used += *letter;
        done[t] = true;
    }
    for (std::size_t t = 0; t < titles.size(); ++t) {
        if (done[t]) continue;
        chosen[t] = free_index(titles[t], used);
        if (chosen[t]) used += folded(titles[t][*chosen[t]]);
    }
    std::vector<std::string> out;
    for (std::size_t t = 0; t < titles.size(); ++t) out.push_back(marked(titles[t], chosen[t]));
    return out;
}

char mnemonic_letter(const std::string& mnemonic_title) {
    for (std::size_t i = 0; i + 1 < mnemonic_title.size(); ++i) {
        if (mnemonic_title[i] != '_') continue;
        // A doubled underscore stands for a literal one, so both are skipped: "a___b" gives b.
        if (mnemonic_title[i + 1] == '_') {
            ++i;
            continue;
        }
        return folded(mnemonic_title[i + 1]);
    }
    return 0;
}

}  // namespace platform::linux_backend
