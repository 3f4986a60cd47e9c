#!/usr/bin/env python3
"""Writes the table of given names, surnames and ordinary words the private-detail finder reads.

The names come from the fake-data packages Debian ships for Python and PHP (python3-fake-factory,
php-faker: given names and surnames of some ninety locales, MIT licence); the ordinary words are
the lower-case entries of Debian's American English word list (wamerican). Every entry is folded
the way foldName() in src/privacy/GivenNames.cpp folds a word, so the two must change together.

usage: NameTable.py OUTPUT PYTHON_FAKER_PERSON_DIR PHP_FAKER_PROVIDER_DIR WORD_LIST
"""
import ast
import glob
import os
import re
import sys
import unicodedata

SPECIAL = {'ı': 'i', 'ß': 'ss', 'ø': 'o', 'ł': 'l', 'đ': 'd', 'ð': 'd', 'æ': 'ae', 'œ': 'oe', 'þ': 'th',
           'ς': 'σ', '’': "'"}


def fold(word):
    decomposed = unicodedata.normalize('NFKD', word)
    kept = ''.join(c for c in decomposed if unicodedata.category(c) != 'Mn')
    lowered = ''.join(c.lower() if len(c.lower()) == 1 else c for c in kept)
    return ''.join(SPECIAL.get(c, c) for c in lowered)


def usable(name):
    # One word of letters (and ' ’ -), at least two of them: initials and phrases say nothing.
    name = name.strip()
    if ' ' in name or len(name) < 2:
        return None
    if not all(unicodedata.category(c)[0] in 'LM' or c in "'’-" for c in name):
        return None
    return name


def python_names(folder):
    given, family = set(), set()
    for path in sorted(glob.glob(os.path.join(folder, '*', '__init__.py'))):
        tree = ast.parse(open(path, encoding='utf-8').read())
        for node in ast.walk(tree):
            if not isinstance(node, ast.Assign):
                continue
            for target in node.targets:
                if not isinstance(target, ast.Name):
                    continue
                field = target.id
                if 'format' in field or 'romanized' in field or 'kana' in field:
                    continue
                if 'first_name' in field or 'middle_name' in field:
                    into = given
                elif 'last_name' in field:
                    into = family
                else:
                    continue
                for name in literal_names(node.value):
                    into.add(name)
    return given, family


def literal_names(value):
    try:
        found = ast.literal_eval(value)
    except (ValueError, SyntaxError, TypeError):
        # OrderedDict((('Name', weight), ...)) and similar calls: the names are the first items.
        if isinstance(value, ast.Call) and value.args:
            try:
                found = [pair[0] for pair in ast.literal_eval(value.args[0])]
            except (ValueError, SyntaxError, TypeError, IndexError):
                return []
        else:
            return []
    if isinstance(found, dict):
        found = list(found)
    return [item for item in found if isinstance(item, str)] if isinstance(found, (list, tuple)) else []


def php_names(folder):
    given, family = set(), set()
    for path in sorted(glob.glob(os.path.join(folder, '*', 'Person.php'))):
        source = open(path, encoding='utf-8').read()
        for match in re.finditer(r'\$(\w+)\s*=\s*(?:array\(|\[)(.*?)(?:\)|\]);', source, re.S):
            field = match.group(1).lower()
            if 'firstname' in field or 'middlename' in field:
                into = given
            elif 'lastname' in field:
                into = family
            else:
                continue
            for text in re.findall(r"'((?:[^'\\]|\\.)*)'", match.group(2)):
                into.add(text.replace("\\'", "'"))
    return given, family


def c_string(data):
    out = []
    for byte in data:
        ch = chr(byte)
        if ch == '\n':
            out.append('\\n')
        elif ch in '"\\':
            out.append('\\' + ch)
        elif 32 <= byte < 127:
            out.append(ch)
        else:
            out.append('\\%03o' % byte)
    return ''.join(out)


def main():
    output, python_folder, php_folder, word_list = sys.argv[1:5]
    py_given, py_family = python_names(python_folder)
    php_given, php_family = php_names(php_folder)
    if not py_given or not php_given:
        sys.exit('NameTable.py: no given names found; run scripts/setup')

    GIVEN, FAMILY, ORDINARY = 1, 2, 4
    flags = {}
    for names, bit in ((py_given | php_given, GIVEN), (py_family | php_family, FAMILY)):
        for name in names:
            name = usable(name)
            if name:
                key = fold(name)
                flags[key] = flags.get(key, 0) | bit
    # A word written in lower case in the dictionary is an ordinary word ("will", "grace");
    # only the ones that are also names need marking.
    for line in open(word_list, encoding='utf-8', errors='replace'):
        word = line.strip()
        if word and word[0].islower() and "'" not in word:
            key = fold(word)
            if key in flags:
                flags[key] |= ORDINARY

    keys = sorted(flags, key=lambda k: k.encode('utf-8'))
    blob = bytearray()
    offsets = []
    for key in keys:
        offsets.append(len(blob))
        blob += key.encode('utf-8') + b'\n'
    with open(output + '.tmp', 'w', encoding='ascii') as out:
        out.write('// Made at build time by cmake/NameTable.py; do not edit.\n')
        out.write('constexpr int kNameCount = %d;\n' % len(keys))
        out.write('constexpr unsigned char kGiven = %d, kFamily = %d, kOrdinary = %d;\n' % (GIVEN, FAMILY, ORDINARY))
        out.write('const char nameText[] =\n')
        for start in range(0, len(blob), 96):
            out.write('    "%s"\n' % c_string(blob[start:start + 96]))
        out.write(';\n')
        out.write('const unsigned nameOffsets[] = {%s};\n' % ','.join(map(str, offsets)))
        out.write('const unsigned char nameFlags[] = {%s};\n' % ','.join(str(flags[k]) for k in keys))
    os.replace(output + '.tmp', output)
    print('NameTable.py: %d given names, %d surnames, %d entries' %
          (sum(1 for k in keys if flags[k] & GIVEN), sum(1 for k in keys if flags[k] & FAMILY), len(keys)))


if __name__ == '__main__':
    main()
