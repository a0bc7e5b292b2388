#!/usr/bin/env python3
"""Builds the report wording's language model and the pronunciations of its words.

The model is an ARPA trigram model over the corpora (one sentence a line; a line may offer alternatives, {a|b|c},
an empty one for a word that may be left out, nested as needed, and stands for every combination) and the terms
of the lexicon (one a line, each a sentence of its own). Witten-Bell discounting with back-off: each history
keeps, for words it was never seen with, the share of probability that the number of distinct words seen after it
earns; back-off weights make each distribution sum to one. Words are lower-cased; blank lines and lines starting
with '#' are skipped. A sentence of the held-out phrases that the speech benchmark scores (its articles aside) is left
out.

The pronunciations are those of every word of the model that the general dictionary lacks: the hand-written ones
first, else the grapheme-to-phoneme rules of flite's t2p, its phones mapped onto the dictionary's.

usage: build_arpa.py --corpus FILE... --lexicon FILE --dictionary GENERAL.dict --words HAND.dict
                     [--held-out FILE]... --lm OUTPUT.lm --dict OUTPUT.dict
"""
import argparse
import collections
import math
import re
import subprocess
import sys

# The phones of the general dictionary (CMU's, without stress).
PHONES = set("AA AE AH AO AW AY B CH D DH EH ER EY F G HH IH IY JH K L M N NG OW OY P R S SH T TH UH UW V W Y Z "
             "ZH".split())
# A line may stand for at most this many sentences, so that one line does not outweigh the rest.
MAX_EXPANSIONS = 20000


def expand(text):
    """Every sentence a line of alternatives stands for."""
    start = text.find("{")
    if start < 0:
        return [text]
    depth, choices, begin = 0, [], start + 1
    for at in range(start, len(text)):
        c = text[at]
        if c == "{":
            depth += 1
        elif c == "}":
            depth -= 1
            if depth == 0:
                choices.append(text[begin:at])
                end = at
                break
        elif c == "|" and depth == 1:
            choices.append(text[begin:at])
            begin = at + 1
    else:
        raise ValueError("an alternative is not closed: " + text)
    out = []
    for rest in expand(text[end + 1:]):
        for choice in choices:
            for chosen in expand(choice):
                out.append(text[:start] + chosen + rest)
    return out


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
            expanded = expand(line)
            if len(expanded) > MAX_EXPANSIONS:
                sys.exit(f"{path}:{number}: the line stands for {len(expanded)} sentences, more than {MAX_EXPANSIONS}")
            for sentence in expanded:
                words = sentence.split()
                if held_out_key(words) in held_out:
                    left_out += 1
                    continue
                sentences.append(["<s>"] + words + ["</s>"])
    for _, term in lines_of(lexicon):
        sentences.append(["<s>"] + term.split() + ["</s>"])
    return sentences, left_out


def read_dictionary(path):
    words = {}
    with open(path, encoding="utf-8", errors="replace") as source:
        for line in source:
            parts = line.split()
            if len(parts) >= 2:
                words.setdefault(re.sub(r"\(\d+\)$", "", parts[0]), " ".join(parts[1:]))
    return words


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
    spelled = 0
    with open(args.dict, "w", encoding="utf-8") as out:
        for word in vocabulary:
            if word in hand:
                out.write(f"{word} {hand[word]}\n")
            elif word not in general:
                out.write(f"{word} {spelled_out(word)}\n")
                spelled += 1
    print(f"{len(sentences)} sentences ({left_out} held out), {len(vocabulary)} words, "
          f"{spelled} pronounced by t2p")


if __name__ == "__main__":
    main()
