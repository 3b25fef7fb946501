#!/usr/bin/env python3
"""Makes the playground page from its parts: page.html with the stylesheet,
the help, the page's script, the worker's script and the data it starts
from (the examples of the repository, zsim's check macros, the editor
grammar) put in. Two variants:

  OUT/quarn-playground.html  the module's script and its WebAssembly inlined
                             (base64): one file that opens from disk
  OUT/web/index.html         loads quarn-toolchain.js and quarn-toolchain.wasm
                             from beside it (for a web server)

Usage: make_page.py SOURCE_DIR MODULE_JS MODULE_WASM OUT_DIR VERSION
"""
import base64
import json
import os
import re
import sys


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


def script_text(text, what):
    """Text for a script element, which ends at the first "</script"."""
    for bad in ("</script", "<!--", "<script"):
        if bad in text.lower():
            sys.exit(f"make_page.py: {what} holds '{bad}', which would end its script element")
    return text


def examples(source_dir):
    """The examples by their path below examples/: the sources and their tests."""
    found = {}
    root = os.path.join(source_dir, "examples")
    for directory, _, names in os.walk(root):
        for name in sorted(names):
            if name.endswith(".asm"):
                path = os.path.join(directory, name)
                found[os.path.relpath(path, root).replace(os.sep, "/")] = read(path)
    return dict(sorted(found.items()))


def fill(template, values):
    def one(match):
        return values[match.group(1)]
    return re.sub(r"@([A-Z_]+)@", one, template)


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    source_dir, module_js, module_wasm, out_dir, version = sys.argv[1:]
    here = os.path.join(source_dir, "playground")
    data = {
        "version": version,
        "examples": examples(source_dir),
        "checkInclude": read(os.path.join(source_dir, "zsim", "check.inc")),
        "grammar": json.loads(read(os.path.join(source_dir, "docs", "editor", "quarn.tmLanguage.json"))),
    }
    # "</" never stands in the data as it is, so that no text of a source
    # can end the script element that holds it.
    data_text = json.dumps(data, ensure_ascii=False, separators=(",", ":")).replace("</", "<\\/")
    data_text = data_text.replace("<!--", "<\\u0021--")
    common = {
        "PAGE_CSS": read(os.path.join(here, "page.css")),
        "HELP": read(os.path.join(here, "help.html")),
        "DATA": data_text,
        "WORKER_JS": script_text(read(os.path.join(here, "worker.js")), "worker.js"),
        "PAGE_JS": script_text(read(os.path.join(here, "page.js")), "page.js"),
    }
    template = read(os.path.join(here, "page.html"))
    with open(module_wasm, "rb") as f:
        wasm = base64.b64encode(f.read()).decode("ascii")
    glue = script_text(read(module_js), os.path.basename(module_js))
    inline = dict(common, CSP_CONNECT="'none'", MODULE=(
        f'<script id="quarn-module-js" type="text/plain">{glue}</script>\n'
        f'<script id="quarn-module-wasm" type="text/plain">{wasm}</script>'))
    web = dict(common, CSP_CONNECT="'self'", MODULE="")
    os.makedirs(os.path.join(out_dir, "web"), exist_ok=True)
    for path, values in ((os.path.join(out_dir, "quarn-playground.html"), inline),
                         (os.path.join(out_dir, "web", "index.html"), web)):
        with open(path, "w", encoding="utf-8", newline="\n") as f:
            f.write(fill(template, values))


if __name__ == "__main__":
    main()
