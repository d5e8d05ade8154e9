#!/usr/bin/env python3
"""The sample batch's JSON and CSL-JSON as their readers take them.

  formats_test.py schema MARDEL SCHEMA   the JSON validates against the schema (python3-jsonschema)
  formats_test.py pandoc MARDEL          pandoc --citeproc renders every book of the CSL-JSON, in
                                         English and Japanese, says no warning, and names no
                                         illustrator or original author as an author
  formats_test.py notepad FILE           a text for Windows users: UTF-8 with a byte-order mark, CR LF

`mardel demo` serves the sample store on 127.0.0.1 itself and stops it when the batch is done.
"""
import json
import subprocess
import sys
import tempfile


def demo(mardel, fmt):
    run = subprocess.run([mardel, "demo", "--format", fmt], capture_output=True, text=True, timeout=300)
    if run.returncode != 0:
        sys.exit(f"mardel demo --format {fmt} exited {run.returncode}: {run.stderr}")
    return json.loads(run.stdout)


def check_schema(mardel, schema_path):
    import jsonschema

    with open(schema_path, encoding="utf-8") as f:
        schema = json.load(f)
    books = demo(mardel, "json")
    jsonschema.Draft202012Validator.check_schema(schema)
    errors = list(jsonschema.Draft202012Validator(schema).iter_errors(books))
    for e in errors:
        print(f"at {'/'.join(str(p) for p in e.absolute_path)}: {e.message}")
    # A schema that takes anything proves nothing: it must refuse what the old flat output was.
    flat = [dict(row["hostFields"]) for row in books if row.get("status") == "found"]
    refused = not jsonschema.Draft202012Validator(schema).is_valid(flat)
    if not refused:
        print("the schema takes the host's flat fields as a book")
    if not books:
        print("the sample batch found no book")
    return 0 if books and not errors and refused else 1


def render(items, lang):
    """The plain-text bibliography pandoc --citeproc makes of `items`, and what it said on stderr."""
    with tempfile.TemporaryDirectory(prefix="tarvo-csl-") as folder:
        bibliography = f"{folder}/books.json"
        with open(bibliography, "w", encoding="utf-8") as f:
            json.dump(items, f, ensure_ascii=False)
        meta = "---\nnocite: '@*'\n" + (f"lang: {lang}\n" if lang else "") + "---\n"
        return subprocess.run(["pandoc", "--citeproc", "--bibliography", bibliography, "-f", "markdown", "-t", "plain",
                               "--wrap=none"],
                              input=meta, capture_output=True, text=True, timeout=120)


def check_pandoc(mardel):
    items = demo(mardel, "csl-json")
    failures = []
    # Credits that are no author: an illustrator once stood among the authors ("月城 遥, と 七瀬ひなた").
    others = [(item, name["literal"]) for item in items for variable in ("illustrator", "original-author")
              for name in item.get(variable, [])]
    if not any(item.get("illustrator") for item, _ in others):
        failures.append("no book of the sample batch has an illustrator")
    for item, name in others:
        if any(a.get("literal") == name for a in item.get("author", [])):
            failures.append(f"{name!r} is an author of {item['title']!r} too")
    for lang in (None, "ja"):
        run = render(items, lang)
        said = f" (lang {lang})" if lang else ""
        if run.returncode != 0:
            failures.append(f"pandoc exited {run.returncode}{said}")
        if run.stderr.strip():
            failures.append(f"pandoc warned{said}: {run.stderr.strip()}")
        entries = [e for e in run.stdout.split("\n\n") if e.strip()]
        if len(entries) != len(items):
            failures.append(f"{len(entries)} entries rendered for {len(items)} books{said}")
        for item in items:
            main = item.get("author", item.get("editor", [{}]))[0].get("literal", "")
            if not any(item["title"] in e and main in e for e in entries):
                failures.append(f"no entry with the title {item['title']!r} and the author {main!r}{said}")
        # The names before the title are the ones a reader takes for the book's authors.
        for item, name in others:
            for e in entries:
                if item["title"] in e and name in e[:e.index(item["title"])]:
                    failures.append(f"{name!r} rendered as an author of {item['title']!r}{said}: {e}")
    print("\n".join(failures) or f"{len(items)} books in the bibliography, no illustrator among the authors")
    return 1 if failures else 0


def check_notepad_text(path):
    with open(path, "rb") as f:
        data = f.read()
    failures = []
    if not data.startswith(b"\xef\xbb\xbf"):
        failures.append("no UTF-8 byte-order mark")
    try:
        data.decode("utf-8")
    except UnicodeDecodeError as e:
        failures.append(f"not UTF-8: {e}")
    body = data.replace(b"\r\n", b"")
    if b"\n" in body or b"\r" in body or not data.endswith(b"\r\n"):
        failures.append("a line not ended by CR LF")
    print("\n".join(failures) or f"{path}: UTF-8 with a byte-order mark, CR LF")
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "notepad":
        sys.exit(check_notepad_text(sys.argv[2]))
    if len(sys.argv) >= 3 and sys.argv[1] == "schema" and len(sys.argv) == 4:
        sys.exit(check_schema(sys.argv[2], sys.argv[3]))
    if len(sys.argv) == 3 and sys.argv[1] == "pandoc":
        sys.exit(check_pandoc(sys.argv[2]))
    sys.exit(__doc__)
