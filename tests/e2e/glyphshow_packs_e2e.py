"""End-to-end tests of glyphshow on a pack: each art member in its own window, titled PACK/MEMBER,
in the pack's order but FILE_ID first, under Xvfb."""
import os
import unittest

import art_packs
from console_art import Picture
from glyphshow_e2e import GlyphshowTest, examples


class GlyphshowPacks(GlyphshowTest):
    def test_members_in_order_file_id_first(self):
        art = art_packs.art_files()
        with open(os.path.join(self.work, "pack.zip"), "wb") as f:
            f.write(art_packs.zip_of([("boxes.asc", art["boxes.asc"]), ("setup.exe", b"MZ" + bytes(62)),
                                      ("art/charset.asc", art["charset.asc"]), ("FILE_ID.DIZ", b"A pack\r\n"),
                                      ("../evil.ans", art["sunset.ans"])]))
        self.run_viewer("pack.zip")
        window, _ = self.next_window("pack.zip/FILE_ID.DIZ")
        self.advance(window)
        window, _ = self.next_window("pack.zip/boxes.asc", Picture(examples("boxes.asc")))
        self.advance(window)
        window, _ = self.next_window("pack.zip/art/charset.asc", Picture(examples("charset.asc")))
        self.advance(window)
        # The member refused by name is said, and makes the status 1.
        self.assertEqual(self.viewer.wait(10), 1)
        self.assert_silent()
        self.assertEqual(self.stderr_lines(),
                         ["glyphshow: pack.zip/../evil.ans: a name that climbs out of its folder (..): not written"])


if __name__ == "__main__":
    unittest.main()
