#!/usr/bin/env python3
"""Builds the report wording's language model and the pronunciations of its words.

The model is an ARPA trigram model over the corpora (one sentence a line; a line may offer alternatives, {a|b|c},
an empty one for a word that may be left out, nested as needed, and stands for every combination, or for a fixed
random sample of MAX_EXPANSIONS of them when it offers more) and the terms
of the lexicon (one a line, each a sentence of its own). Witten-Bell discounting with back-off: each history
keeps, for words it was never seen with, the share of probability that the number of distinct words seen after it
earns; back-off weights make each distribution sum to one. Words are lower-cased; blank lines and lines starting
with '#' are skipped. A sentence of the held-out phrases that the speech benchmark scores (its articles aside) is left
out.

The pronunciations are those of every word of the model that the general dictionary lacks, and the other ways
readers say a word it has: the hand-written ones first (a word may have several lines there), else a plural's as
its singular's with the plural ending, else those of a medical prefix and a word the dictionaries have ("peri" and
"hepatic"), or of two such words, else the grapheme-to-phoneme rules of flite's t2p, its phones mapped onto the dictionary's. A long word
whose t2p reading differs from every one the dictionaries give it has that reading too, written as a second line
for the word (the decoder makes it an alternate), unless it spells the word out or is how another word is said.

usage: build_arpa.py --corpus FILE... --lexicon FILE --dictionary GENERAL.dict --words HAND.dict
                     [--held-out FILE]... --lm OUTPUT.lm --dict OUTPUT.dict
"""
import argparse
import collections
import math
import random
import re
import subprocess
import sys

# The phones of the general dictionary (CMU's, without stress).
PHONES = set("AA AE AH AO AW AY B CH D DH EH ER EY F G HH IH IY JH K L M N NG OW OY P R S SH T TH UH UW V W Y Z "
             "ZH".split())
# A line stands for at most this many sentences, so that one line does not outweigh the rest: a line offering more
# combinations is represented by this many of them, drawn at random with the line itself as the seed (the same
# every build), which still gives every alternative and most of the word pairs at their joins.
MAX_EXPANSIONS = 3000
# Words at least this long are given flite's reading beside the dictionary's when the two differ.
MIN_SECOND_READING = 5


def alternatives(text, start):
    """The alternatives of the group that opens at text[start] ("{"), and where the group closes."""
    depth, choices, begin = 0, [], start + 1
    for at in range(start, len(text)):
        c = text[at]
        if c == "{":
            depth += 1
        elif c == "}":
            depth -= 1
            if depth == 0:
                choices.append(text[begin:at])
                return choices, at
        elif c == "|" and depth == 1:
            choices.append(text[begin:at])
            begin = at + 1
    raise ValueError("an alternative is not closed: " + text)


def expand(text):
    """Every sentence a line of alternatives stands for."""
    start = text.find("{")
    if start < 0:
        return [text]
    choices, end = alternatives(text, start)
    out = []
    for rest in expand(text[end + 1:]):
        for choice in choices:
            for chosen in expand(choice):
                out.append(text[:start] + chosen + rest)
    return out


def combinations(text):
    """How many sentences a line of alternatives stands for, without writing them."""
    start = text.find("{")
    if start < 0:
        return 1
    choices, end = alternatives(text, start)
    return sum(combinations(choice) for choice in choices) * combinations(text[end + 1:])


def parsed(text):
    """A line of alternatives as a list of its parts: a text, or a list of alternatives, each parsed the same way."""
    parts, start = [], text.find("{")
    while start >= 0:
        parts.append(text[:start])
        choices, end = alternatives(text, start)
        parts.append([parsed(choice) for choice in choices])
        text = text[end + 1:]
        start = text.find("{")
    parts.append(text)
    return parts


def one_of(parts, chance):
    """One sentence of a parsed line of alternatives, each alternative taken by chance."""
    return "".join(part if isinstance(part, str) else one_of(chance.choice(part), chance) for part in parts)


def sentences_of(text):
    """The sentences a line stands for: every one, or MAX_EXPANSIONS of them drawn at random."""
    if combinations(text) <= MAX_EXPANSIONS:
        return expand(text)
    chance = random.Random(text)
    parts = parsed(text)
    drawn = set()
    for _ in range(MAX_EXPANSIONS * 4):
        drawn.add(" ".join(one_of(parts, chance).split()))
        if len(drawn) == MAX_EXPANSIONS:
            break
    return sorted(drawn)


def lines_of(path):
    with open(path, encoding="utf-8") as source:
        for number, line in enumerate(source, 1):
            line = line.strip().lower()
            if line and not line.startswith("#"):
                yield number, line


def held_out_key(words):
    """A sentence as the held-out phrases are matched: a corpus sentence that differs from one only by its articles
    is left out as well."""
    return " ".join(w for w in words if w not in ("a", "an", "the"))


def read_sentences(corpora, lexicon, held_out):
    sentences, left_out = [], 0
    for path in corpora:
        for number, line in lines_of(path):
            try:
                expanded = sentences_of(line)
            except ValueError as error:
                sys.exit(f"{path}:{number}: {error}")
            for sentence in expanded:
                words = sentence.split()
                if held_out_key(words) in held_out:
                    left_out += 1
                    continue
                sentences.append(["<s>"] + words + ["</s>"])
    for _, term in lines_of(lexicon):
        sentences.append(["<s>"] + term.split() + ["</s>"])
    return sentences, left_out


def hand_readings(path):
    """The hand-written readings of each word, in their order: the first is the word's own, the rest the other ways
    readers say it ("nyoo-mo-thorax" beside "noo-mo-thorax")."""
    words = collections.defaultdict(list)
    with open(path, encoding="utf-8", errors="replace") as source:
        for line in source:
            parts = line.split()
            if len(parts) < 2:
                continue
            word, said = re.sub(r"\(\d+\)$", "", parts[0]), " ".join(parts[1:])
            if said not in words[word]:
                words[word].append(said)
    return words


def read_dictionary(path):
    words = {}
    with open(path, encoding="utf-8", errors="replace") as source:
        for line in source:
            parts = line.split()
            if len(parts) >= 2:
                words.setdefault(re.sub(r"\(\d+\)$", "", parts[0]), " ".join(parts[1:]))
    return words


# The prefixes of medical words, as the general dictionary would say them: a word it lacks that is one of these
# and a word it has ("perihepatic", "nonobstructed") is said as the two, which beats the letter-to-sound rules.
PREFIXES = {
    "aorto": "EY AO R T OW", "antero": "AE N T ER OW", "anti": "AE N T IY", "bi": "B AY",
    "broncho": "B R AA NG K OW", "cardio": "K AA R D IY OW", "chondro": "K AA N D R OW", "cortico": "K AO R T IH K OW",
    "dextro": "D EH K S T R OW", "endo": "EH N D OW", "epi": "EH P IH", "extra": "EH K S T R AH",
    "femoro": "F EH M ER OW", "fibro": "F AY B R OW", "fronto": "F R AA N T OW", "gastro": "G AE S T R OW",
    "hemi": "HH EH M IY", "hepato": "HH EH P AH T OW", "hyper": "HH AY P ER", "hypo": "HH AY P OW",
    "infero": "IH N F ER OW", "infra": "IH N F R AH", "inter": "IH N T ER", "intra": "IH N T R AH",
    "juxta": "JH AH K S T AH", "levo": "L IY V OW", "macro": "M AE K R OW", "micro": "M AY K R OW",
    "mid": "M IH D", "multi": "M AH L T IY", "myelo": "M AY AH L OW", "neo": "N IY OW", "nephro": "N EH F R OW",
    "neuro": "N UH R OW", "non": "N AA N", "osteo": "AA S T IY OW", "pan": "P AE N", "para": "P EH R AH",
    "peri": "P EH R IY", "post": "P OW S T", "postero": "P AA S T ER OW", "pre": "P R IY", "pseudo": "S UW D OW",
    "retro": "R EH T R OW", "semi": "S EH M IY", "sub": "S AH B", "supero": "S UW P ER OW", "supra": "S UW P R AH",
    "thoraco": "TH AO R AH K OW", "trans": "T R AE N Z", "uni": "Y UW N IH",
}


# Words that end other words without being said as themselves there ("erosions" is not "eros ions").
SUFFIX_LIKE = {"ably", "ages", "aging", "ally", "ated", "ating", "cally", "ical", "ically", "ions", "ment", "ness",
               "rated", "tion", "tions", "ular"}


def composed(word, known, depth=0):
    """A word the dictionaries lack said as a prefix and a word they have (or, after a prefix of four letters or
    more, the rest as t2p says it), or as two words they have (each of four letters or more, the second not an
    ending); None when it is neither."""
    if depth > 3:
        return None
    for prefix in sorted(PREFIXES, key=len, reverse=True):
        rest = word[len(prefix):]
        if word.startswith(prefix) and len(rest) >= 4:
            said = known.get(rest) or composed(rest, known, depth + 1)
            if not said and len(prefix) >= 4 and len(rest) >= 5:
                said = spelled_out(rest)
            if said:
                return PREFIXES[prefix] + " " + said
    if depth == 0:
        for at in range(4, len(word) - 3):
            if word[:at] in known and word[at:] in known and word[at:] not in SUFFIX_LIKE:
                return known[word[:at]] + " " + known[word[at:]]
    return None


# The plural ending after a word's last phone: "-iz" after a hiss, "-s" after another voiceless sound, else "-z".
PLURAL_ENDINGS = {"S": "IH Z", "Z": "IH Z", "SH": "IH Z", "ZH": "IH Z", "CH": "IH Z", "JH": "IH Z", "P": "S", "T": "S",
                  "K": "S", "F": "S", "TH": "S"}


def plural(word, said_of):
    """A plural the dictionaries lack said as its singular, a word of the model (said_of gives a model word's reading,
    None for any other), with the plural's ending ("infarcts" as "infarct" and "-s", where t2p would spell it out
    letter by letter); None when the word is no such plural."""
    if not word.endswith("s") or len(word) < 5:
        return None
    for stem in (word[:-1], word[:-2] if word.endswith("es") else None):
        said = said_of(stem) if stem else None
        if said:
            return said + " " + PLURAL_ENDINGS.get(said.split()[-1], "Z")
    return None


def readings_of(path):
    """Every pronunciation of each word of a dictionary, its alternates included."""
    words = collections.defaultdict(set)
    with open(path, encoding="utf-8", errors="replace") as source:
        for line in source:
            parts = line.split()
            if len(parts) >= 2:
                words[re.sub(r"\(\d+\)$", "", parts[0])].add(" ".join(parts[1:]))
    return words


# The letters' names, as flite says a word it finds unpronounceable.
LETTERS = dict(zip("abcdefghijklmnopqrstuvwxyz", [
    "EY", "B IY", "S IY", "D IY", "IY", "EH F", "JH IY", "EY CH", "AY", "JH EY", "K EY", "EH L", "EH M", "EH N",
    "OW", "P IY", "K Y UW", "AA R", "EH S", "T IY", "Y UW", "V IY", "D AH B AH L Y UW", "EH K S", "W AY", "Z IY"]))


def second_reading(word, readings, said_as):
    """flite's letter-to-sound reading of a long word as one more of its pronunciations, when the dictionaries say
    it otherwise ("osteopenic" as "os-to-penic" beside "os-tee-o-peenic"); None when it says the same, when it is how
    another word is said (it would only make the two alike), when it spells the word out letter by letter, as no
    one dictates it, or when it leaves out much of the word."""
    if len(word) < MIN_SECOND_READING or not word.isalpha():
        return None
    try:
        said = spelled_out(word)
    except (ValueError, subprocess.CalledProcessError):
        return None
    if said in readings or said_as.get(said, word) != word or said == " ".join(LETTERS[c] for c in word):
        return None
    # A reading much shorter than the word's own is a misreading ("ureters" as "etters").
    if any(len(said.split()) * 3 < len(reading.split()) * 2 for reading in readings):
        return None
    return said


def spelled_out(word):
    """flite's t2p rules' phones for a word, as the general dictionary's."""
    said = subprocess.run(["t2p", word.replace("-", " ")], capture_output=True, text=True, check=True).stdout
    phones = []
    for phone in said.split():
        phone = re.sub(r"\d", "", phone).upper()
        if phone == "PAU":
            continue
        phone = {"AX": "AH"}.get(phone, phone)
        if phone not in PHONES:
            raise ValueError(f"t2p gives {word!r} the phone {phone}, which the dictionary does not have")
        phones.append(phone)
    if not phones:
        raise ValueError(f"t2p gives {word!r} no phones")
    return " ".join(phones)


def log10(p):
    return math.log10(p) if p > 0 else -99.0


def build(sentences):
    counts = [collections.Counter() for _ in range(4)]
    for words in sentences:
        for n in (1, 2, 3):
            for i in range(len(words) - n + 1):
                counts[n][tuple(words[i:i + n])] += 1

    vocabulary = sorted(w for (w,) in counts[1])
    total = sum(c for (w,), c in counts[1].items() if w != "<s>")
    # Unigrams: a little mass for every word, so no word of the corpus is impossible.
    p1 = {}
    for w in vocabulary:
        p1[(w,)] = 0.0 if w == "<s>" else (counts[1][(w,)] + 0.5) / (total + 0.5 * (len(vocabulary) - 1))

    def followers(n):
        seen = collections.defaultdict(dict)
        for gram, c in counts[n].items():
            seen[gram[:-1]][gram[-1]] = c
        return seen

    def lower_prob(gram, probs, backoffs):
        # The back-off estimate of gram from the orders below it.
        if len(gram) == 1:
            return probs[1].get(gram, 0.0)
        if gram in probs[len(gram)]:
            return probs[len(gram)][gram]
        return backoffs[len(gram) - 1].get(gram[:-1], 1.0) * lower_prob(gram[1:], probs, backoffs)

    probs = {1: p1, 2: {}, 3: {}}
    backoffs = {1: {}, 2: {}}
    for n in (2, 3):
        for history, seen in followers(n).items():
            c_h = sum(seen.values())
            t_h = len(seen)
            for w, c in seen.items():
                probs[n][history + (w,)] = c / (c_h + t_h)
        for history, seen in followers(n).items():
            left = 1.0 - sum(probs[n][history + (w,)] for w in seen)
            lower_seen = sum(lower_prob(history[1:] + (w,), probs, backoffs) for w in seen)
            backoffs[n - 1][history] = left / max(1e-9, 1.0 - lower_seen)
    return probs, backoffs


def write(path, probs, backoffs):
    with open(path, "w", encoding="utf-8") as out:
        out.write("\\data\\\n")
        for n in (1, 2, 3):
            out.write(f"ngram {n}={len(probs[n])}\n")
        for n in (1, 2, 3):
            out.write(f"\n\\{n}-grams:\n")
            for gram in sorted(probs[n]):
                line = f"{log10(probs[n][gram]):.4f} {' '.join(gram)}"
                if n < 3 and gram[-1] != "</s>":
                    line += f" {log10(backoffs[n].get(gram, 1.0)):.4f}"
                out.write(line + "\n")
        out.write("\n\\end\\\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--corpus", action="append", required=True)
    parser.add_argument("--lexicon", required=True)
    parser.add_argument("--dictionary", required=True)
    parser.add_argument("--words", required=True)
    parser.add_argument("--held-out", action="append", default=[])
    parser.add_argument("--lm", required=True)
    parser.add_argument("--dict", required=True)
    args = parser.parse_args()

    held_out = {held_out_key(line.split()) for path in args.held_out for _, line in lines_of(path)}
    sentences, left_out = read_sentences(args.corpus, args.lexicon, held_out)
    probs, backoffs = build(sentences)
    write(args.lm, probs, backoffs)

    general = read_dictionary(args.dictionary)
    hand = read_dictionary(args.words)
    vocabulary = sorted(w for (w,) in probs[1] if w not in ("<s>", "</s>"))
    known = {**general, **hand}
    readings = readings_of(args.dictionary)
    hand_all = hand_readings(args.words)
    for word, saids in hand_all.items():
        readings[word].update(saids)
    said_as = {said: word for word, saids in readings.items() for said in saids}
    spelled = joined = plurals = second = 0
    first_reading = {}  # the reading each word of the model is written with first (a singular comes before its plural)
    with open(args.dict, "w", encoding="utf-8") as out:
        for word in vocabulary:
            if word in hand:
                for said in hand_all[word]:
                    out.write(f"{word} {said}\n")
                first_reading[word] = hand[word]
            elif word in general:
                first_reading[word] = general[word]
            else:
                said = plural(word, first_reading.get)
                if said:
                    plurals += 1
                elif said := composed(word, known):
                    joined += 1
                else:
                    said = spelled_out(word)
                    spelled += 1
                first_reading[word] = said
                readings[word].add(said)
                said_as.setdefault(said, word)
                out.write(f"{word} {said}\n")
            reading = second_reading(word, readings[word], said_as)
            if reading:
                second += 1
                out.write(f"{word} {reading}\n")
    print(f"{len(sentences)} sentences ({left_out} held out), {len(vocabulary)} words, "
          f"{plurals} as their singular's plural, {joined} as a prefix and a word, {spelled} by t2p, "
          f"{second} with t2p's reading beside")


if __name__ == "__main__":
    main()
