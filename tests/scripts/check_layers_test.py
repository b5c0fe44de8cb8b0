#!/usr/bin/env python3
"""The layer checker on small trees: upward includes refused with their place, everything else
let through, and the repository itself clean."""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
CHECKER = os.path.join(REPO, "scripts", "check_layers")


def run(root):
    p = subprocess.run([sys.executable, CHECKER, root], capture_output=True, text=True)
    return p.returncode, p.stdout, p.stderr


class CheckLayers(unittest.TestCase):
    def tree(self, files):
        root = tempfile.mkdtemp(prefix="layers_")
        self.addCleanup(lambda: subprocess.run(["rm", "-rf", root]))
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write(text)
        return root

    def test_upward_includes_are_refused_with_their_place(self):
        cases = [
            ("xbase/table.cpp", '#include "shell/program.h"\n', "xbase/ includes shell/"),
            ("platform/a.h", "  #  include <desk/ui.h>\n", "platform/ includes desk/"),
            ("shell/ui/x.cpp", '#include "billing/liq.h"\n', "shell/ includes billing/"),
            ("billing/core.cpp", '#include "app/modules.h"\n', "billing/ includes app/"),
            ("posting/p.cpp", '#include "tests/x.h"\n', "posting/ includes tests/"),
            # The business folders in their order.
            ("register/a.cpp", '#include "billing/individual.h"\n', "register/ includes billing/"),
            ("liquidation/l.cpp", '#include "posting/ledger_row.h"\n',
             "liquidation/ includes posting/"),
            ("billing/b.h", '#include "payments/debt.h"\n', "billing/ includes payments/"),
            ("payments/p.cpp", '#include "integration/x.h"\n', "payments/ includes integration/"),
            # A core includes its own screens.
            ("billing/core.h", '#include "billing/ui/frmmvmtos.h"\n',
             "the core of billing/ includes its screens"),
        ]
        for path, text, message in cases:
            with self.subTest(path=path):
                root = self.tree({path: "// header\n" + text})
                code, out, _ = run(root)
                self.assertEqual(code, 1)
                self.assertIn(f"{path}:2: {message}", out)

    def test_downward_and_sideways_includes_pass(self):
        root = self.tree({
            "xbase/a.cpp": '#include "xbase/b.h"\n#include <vector>\n',
            "desk/a.cpp": '#include "platform/folders.h"\n#include "xbase/value.h"\n',
            "shell/a.cpp": '#include "templates/tables.h"\n#include "suite/bridge.h"\n',
            # Business folders use the services below them; screens use their core.
            "register/a.cpp": '#include "liquidation/liquidation.h"\n',
            "billing/a.cpp": '#include "register/property.h"\n#include "posting/numbering.h"\n',
            "payments/a.cpp": '#include "billing/individual.h"\n',
            "bank/a.cpp": '#include "integration/x.h"\n',
            "billing/ui/frmmvmtos.cpp": '#include "billing/ui/form_rows.h"\n'
                                        '#include "billing/individual.h"\n',
            "app/modules.cpp": '#include "billing/ui/frmmvmtos.h"\n',
            # Commented out and unknown folders are not includes of a layer.
            "xbase/c.cpp": '// #include "shell/program.h"\n#include "gtest/gtest.h"\n',
            "app/main.cpp": '#include "shell/ui/application.h"\n',
            "tests/t.cpp": '#include "app/modules.h"\n',
            "informes/x.h": '#include "app/y.h"\n',
        })
        code, out, err = run(root)
        self.assertEqual((code, out), (0, ""), err)

    def test_a_folder_not_in_the_order_counts_as_a_subsystem(self):
        root = self.tree({"cashbox/a.cpp": '#include "app/modules.h"\n',
                          "cashbox/b.cpp": '#include "shell/program.h"\n'})
        code, out, err = run(root)
        self.assertEqual(code, 1)
        self.assertIn("cashbox/a.cpp:1:", out)
        self.assertNotIn("cashbox/b.cpp", out)
        self.assertIn("cashbox/ is not in the layer order", err)

    def test_the_repository_keeps_its_layers(self):
        code, out, _ = run(REPO)
        self.assertEqual((code, out), (0, ""))


if __name__ == "__main__":
    unittest.main()
