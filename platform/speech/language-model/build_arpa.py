#!/usr/bin/env python3
"""Builds an ARPA trigram language model from a text corpus, one sentence a line.

Witten-Bell discounting with back-off: each history keeps, for words it was never seen with, the share of
probability that the number of distinct words seen after it earns; back-off weights make each distribution sum
to one. Words are lower-cased; blank lines and lines starting with '#' are skipped.

usage: build_arpa.py CORPUS OUTPUT
"""
import collections
import math
import sys


def read_sentences(path):
    with open(path, encoding="utf-8") as corpus:
        for line in corpus:
            line = line.strip().lower()
            if line and not line.startswith("#"):
                yield ["<s>"] + line.split() + ["</s>"]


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
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    probs, backoffs = build(list(read_sentences(sys.argv[1])))
    write(sys.argv[2], probs, backoffs)


if __name__ == "__main__":
    main()
