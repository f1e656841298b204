"""Show that the README's Python example runs as printed and prints what the README says."""

import os
import pathlib
import shutil
import subprocess
import sys

REPOSITORY = pathlib.Path(__file__).resolve().parents[2]


def readme_block(name):
    """The code block that follows the line "<!-- NAME -->" in the README."""
    lines = (REPOSITORY / "README.md").read_text(encoding="utf-8").splitlines()
    start = lines.index(f"<!-- {name} -->") + 2
    end = lines.index("```", start)
    return "\n".join(lines[start:end]) + "\n"


def test_the_readmes_python_example_prints_what_it_says(zendrel_tool, tmp_path):
    (tmp_path / "examples").mkdir()
    shutil.copy(REPOSITORY / "examples" / "sample.fa", tmp_path / "examples")
    subprocess.run([zendrel_tool, "--in", "examples/sample.fa", "--out", "sample.tally"],
                   cwd=tmp_path, check=True)
    run = subprocess.run([sys.executable, "-c", readme_block("library: python")], cwd=tmp_path,
                         capture_output=True, text=True, env=dict(os.environ))
    assert run.stderr == ""
    assert run.stdout == readme_block("library-output: python")
