"""The parts of the C handles and the Fortran module that capi/forms.py
writes: the tree holds what it writes, and --check finds any change to them.

    python3 test_forms.py
"""

import io
import pathlib
import shutil
import sys
import tempfile
import unittest

TOP = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(TOP / "capi"))

import forms  # noqa: E402

PATHS = sorted({part.path for part in forms.PARTS})


def run(args, top):
    """The exit status and output of forms.py with `args` on the tree `top`."""
    out = io.StringIO()
    status = forms.main(args, top, out)
    return status, out.getvalue()


class Forms(unittest.TestCase):
    def setUp(self):
        self.copy = pathlib.Path(tempfile.mkdtemp())
        for path in PATHS:
            (self.copy / path).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy(TOP / path, self.copy / path)

    def tearDown(self):
        shutil.rmtree(self.copy)

    def test_the_tree_holds_what_the_tables_write(self):
        status, out = run(["--check"], TOP)
        self.assertEqual(status, 0, out)

    def test_a_changed_line_of_a_part_is_found_and_written_back(self):
        for part in forms.PARTS:
            with self.subTest(part.path, title=part.title):
                file = self.copy / part.path
                original = file.read_text()
                begin, _ = forms.markers(part)
                file.write_text(original.replace(begin + "\n", begin + "\nchanged by hand\n"))
                status, out = run(["--check"], self.copy)
                self.assertEqual(status, 1)
                self.assertIn("-changed by hand", out)
                self.assertIn(part.path, out)
                self.assertEqual(run([], self.copy)[0], 0)
                self.assertEqual(file.read_text(), original)

    def test_a_file_without_its_markers_is_refused_naming_them(self):
        part = forms.PARTS[0]
        file = self.copy / part.path
        begin, end = forms.markers(part)
        file.write_text(file.read_text().replace(end + "\n", ""))
        for args in (["--check"], []):
            status, out = run(args, self.copy)
            self.assertEqual(status, 1)
            self.assertIn(end, out)


if __name__ == "__main__":
    unittest.main()
