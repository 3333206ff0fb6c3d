# Oracle of the folder-tree operations, written from their rules with
# os.stat/os.lstat and os.listdir (which lists in the system's order):
#   tree_oracle.py parse <path> <limit>... for each limit one record per
#       line, "id level parent_id is_dir size atime mtime name" (atime 0 for
#       folders), then a line "--"
#   tree_oracle.py times <path>   for access, modification and status-change
#       times a line "least greatest", then the wrapped sum of the
#       modification times of the entries directly in the folder
# The top path is followed when it is a link; entries inside are not.
import os
import re
import stat
import sys

INT_MAX = 2**31 - 1


def sat(v):
    return max(-2**31, min(INT_MAX, int(v)))


def parse(top, limit):
    recs = []

    def entry(p, level, parent, is_top):
        st = os.stat(p) if is_top else os.lstat(p)
        is_dir = stat.S_ISDIR(st.st_mode)
        rid = len(recs)
        name = re.split(r"[/\\]", p)[-1][:99]
        rec = [rid, level, parent, int(is_dir), 0, 0, 0, name]
        if not is_dir:
            rec[4:7] = [sat(st.st_size), sat(st.st_atime), sat(st.st_mtime)]
        recs.append(rec)
        if not is_dir:
            return
        if limit >= 0 and level >= limit:
            return
        if limit < 0 and len(recs) > -limit:
            return
        rec[4] = os.stat(p).st_size
        names = os.listdir(p)
        for want_dir in (False, True):
            for n in names:
                c = p + "/" + n
                if stat.S_ISDIR(os.lstat(c).st_mode) != want_dir:
                    continue
                cid = len(recs)
                entry(c, level + 1, rid, False)
                rec[4] = sat(rec[4] + recs[cid][4])
        rec[6] = sat(st.st_mtime)

    entry(top, 0, -1, True)
    for r in recs:
        print(" ".join(str(x) for x in r))


def times(top, which):
    found = []

    def visit(p, is_top):
        st = os.stat(p) if is_top else os.lstat(p)
        found.append(sat((st.st_atime, st.st_mtime, st.st_ctime)[which]))
        if stat.S_ISDIR(st.st_mode):
            for n in os.listdir(p):
                visit(p + "/" + n, False)

    visit(top, True)
    print(min(found), max(found))


def datesum(top):
    s = sum(sat(os.lstat(top + "/" + n).st_mtime) for n in os.listdir(top)) & 0xFFFFFFFF
    print(s - 2**32 if s >= 2**31 else s)


if __name__ == "__main__":
    cmd = sys.argv[1]
    if cmd == "parse":
        for limit in sys.argv[3:]:
            parse(sys.argv[2], int(limit))
            print("--")
    else:
        for which in range(3):
            times(sys.argv[2], which)
        datesum(sys.argv[2])
