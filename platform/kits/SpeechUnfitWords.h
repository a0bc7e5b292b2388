#pragma once
// Words unfit for a medical record: profanity, slurs and crude words that a general English dictionary holds. The
// recogniser leaves them out of its vocabulary (so it hears the nearest fit word instead), and the written form
// drops any that still reach it. Header only, with no symbols of its own: the speech module and the kit both read
// it.
#include <algorithm>
#include <string>
#include <string_view>

#include "platform/base/TextValues.h"

namespace kits::speech {

// Sorted, lower case.
inline constexpr std::string_view kUnfitWords[] = {
    "arse",        "arsehole",     "ass",           "asses",         "asshole",     "assholes",     "bastard",
    "bastard's",   "bastards",     "bitch",         "bitches",       "bitchiness",  "bitching",     "bitchy",
    "bollocks",    "bullshit",     "bullshitter",   "bullshitting",  "cock",        "cocks",        "cocksucker",
    "crap",        "crappy",       "cunt",          "cunts",         "cyberporn",   "damn",         "damned",
    "damning",     "damns",        "dick",          "dick's",        "dickhead",    "dicks",        "dildo",
    "dildos",      "dipshit",      "fag",           "faggot",        "faggots",     "fags",         "fuck",
    "fuck's",      "fucked",       "fucked-up",     "fucker",        "fuckers",     "fuckin",       "fucking",
    "fucks",       "goddamn",      "goddamned",     "horseshit",     "motherfucker", "motherfucker's",
    "motherfuckers", "motherfucking", "nigga",      "nigger",        "nigger's",    "niggers",      "piss",
    "piss-poor",   "pissed",       "pisses",        "pissing",       "porn",        "porno",        "prick",
    "pricks",      "pussy",        "retard",        "retarded",      "retards",     "shit",         "shit's",
    "shithead",    "shithole",     "shitload",      "shits",         "shitstorm",   "shitting",     "shitty",
    "slut",        "sluts",        "slutty",        "son-of-a-bitch", "tits",       "twat",         "twats",
    "wank",        "wanker",       "wankers",       "whore",         "whorehouse",  "whores",
};

static_assert(std::is_sorted(std::begin(kUnfitWords), std::end(kUnfitWords)));

// Whether a word (any case; a dictionary's alternate marker "(2)" aside) is one of them.
inline bool isUnfitWord(std::string_view word) {
    if (const auto open = word.find('('); open != std::string_view::npos && open > 0 && word.back() == ')')
        word = word.substr(0, open);
    if (word.empty() || word.size() > 20) return false;
    std::string lower(word);
    std::transform(lower.begin(), lower.end(), lower.begin(), base::asciiLowercase);
    return std::binary_search(std::begin(kUnfitWords), std::end(kUnfitWords), std::string_view(lower));
}

}  // namespace kits::speech
