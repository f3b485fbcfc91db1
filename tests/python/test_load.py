"""phomat.load and the Tcl/Tk that the package runs on."""
import os
import re
import subprocess

import pytest

tkinter = pytest.importorskip("tkinter", reason="python3-tk is missing (Debian: apt-get install python3-tk)")
import phomat  # noqa: E402


def loaded_copies(tk):
    """Files that `load` brought in for the Phomat prefix."""
    return [entry[0] for entry in tk.splitlist(tk.call("info", "loaded", ""))
            if tk.splitlist(entry)[1] == "Phomat"]


def test_load_is_idempotent_and_uses_the_shipped_library(root):
    frame = tkinter.Frame(root)
    assert [phomat.load(root), phomat.load(frame), phomat.load()] == [phomat.__version__] * 3
    shipped = os.path.join(os.path.dirname(phomat.__file__), "tcl", "libphomat.so")
    assert loaded_copies(root.tk) == [os.path.abspath(shipped)]
    auto_path = [str(p) for p in root.tk.splitlist(root.tk.call("set", "auto_path"))]
    assert auto_path.count(os.path.dirname(shipped)) == 1
    assert sorted(root.tk.splitlist(root.tk.call("info", "commands", "::phomat::*"))) == [
        "::phomat::raw2image", "::phomat::transform"]


def test_each_interpreter_is_loaded_on_its_own(root, other_root):
    phomat.load(root)
    assert loaded_copies(other_root.tk) == []
    # The commands load the package themselves where it is missing.
    photo = tkinter.PhotoImage(master=other_root, width=2, height=2)
    phomat.transform(photo, photo)
    assert len(loaded_copies(other_root.tk)) == 1
    assert phomat.load(other_root) == phomat.__version__


def test_the_shipped_library_wins_over_another_copy_tcl_knows(other_root, tmp_path):
    # Another phomat of the same version whose index Tcl has already read,
    # as an installed copy is after any package require that scanned for it.
    elsewhere = tmp_path / "phomat-elsewhere"
    elsewhere.mkdir()
    (elsewhere / "pkgIndex.tcl").write_text(
        f'package ifneeded phomat {phomat.__version__} {{error "the other copy was loaded"}}\n')
    tk = other_root.tk
    tk.call("set", "auto_path", tk.call("linsert", tk.call("set", "auto_path"), 0, str(elsewhere)))
    tk.call("catch", "package require no-such-package")
    assert "the other copy" in str(tk.call("package", "ifneeded", "phomat", phomat.__version__))
    assert phomat.load(other_root) == phomat.__version__
    shipped = os.path.join(os.path.dirname(os.path.abspath(phomat.__file__)), "tcl", "libphomat.so")
    assert loaded_copies(tk) == [shipped]


def test_load_rejects_what_is_no_widget():
    with pytest.raises(TypeError, match="master"):
        phomat.load("root")


def mapped_libraries():
    """Paths of the shared objects mapped into this process."""
    with open("/proc/self/maps") as maps:
        return {line.split()[-1] for line in maps if "/" in line and ".so" in line}


def linked_library(module_file, name):
    """Where the dynamic linker finds library `name` for a shared object."""
    listing = subprocess.run(["ldd", module_file], capture_output=True, text=True, check=True).stdout
    found = re.search(r"^\s*" + re.escape(name) + r"\S*\s+=>\s+(\S+)", listing, re.M)
    assert found, f"{module_file} does not link {name}:\n{listing}"
    return os.path.realpath(found.group(1))


def test_the_package_runs_on_the_tcl_tk_that_tkinter_is_linked_with(root):
    import _tkinter

    from phomat import _native

    phomat.load(root)
    photo = tkinter.PhotoImage(master=root, width=2, height=2)
    phomat.transform(photo, photo)
    phomat.to_array(photo)  # the native library is loaded too
    # One Tcl and one Tk in the process: those tkinter links.
    mapped = {os.path.realpath(p) for p in mapped_libraries()}
    tcl = {p for p in mapped if re.search(r"/libtcl[0-9.]*\.so", p)}
    tk = {p for p in mapped if re.search(r"/libtk[0-9.]*\.so", p)}
    assert tcl == {linked_library(_tkinter.__file__, "libtcl8.6.so")}
    assert tk == {linked_library(_tkinter.__file__, "libtk8.6.so")}
    shipped = loaded_copies(root.tk)[0]
    assert linked_library(shipped, "libtcl8.6.so") in tcl
    assert os.path.realpath(_native.LIBRARY) in mapped
    assert linked_library(_native.LIBRARY, "libtcl8.6.so") in tcl
    assert linked_library(_native.LIBRARY, "libtk8.6.so") in tk
    # The system's 8.6: the level the system tclsh reports.
    system = subprocess.run(["tclsh8.6"], input="puts [info patchlevel]", capture_output=True,
                            text=True, check=True).stdout.strip()
    assert root.tk.call("info", "patchlevel") == system
    assert system.startswith("8.6.")
    assert str(root.tk.call("package", "present", "Tk")) == system
