# Oracle of the installation folders, written from their rules with os.path:
# reads a JSON list of environments (name -> value; absent means unset) from
# the file named by argv[1] and prints, for each, the lines
#   root= edir= product= sys= host= dc= user= tmp= error=
# then a line "--".
import json
import os
import pwd
import socket
import sys

MAX = 512


def adjust(v):
    v = v.replace("\\", "/")
    if v.startswith("'"):
        v = v[1:]
        q = v.find("'")
        if q >= 0:
            v = v[:q]
    return v


def folder_env(env, name, limit=MAX):
    v = env.get(name)
    if not v or len(v) > limit:
        return None
    return v


for env in json.load(open(sys.argv[1])):
    root = folder_env(env, "BRENIC_DIR") or folder_env(env, "AMBRIX_DIR")
    root = adjust(root) if root else "/ambrix"
    edir_value = env.get("BRENIC_EDIR") or env.get("AMBRIX_EDIR")
    error = edir_value is None
    if edir_value is not None and len(edir_value) > 511:
        edir_value = None
    edir = os.path.join(root, adjust(edir_value or ""))
    system = root + "/sys"
    host = root + "/hosts/" + socket.gethostname()
    dc = env.get("BRENIC_DC_DIR") or system + "/design_centers"
    home = folder_env(env, "BRENIC_HOME") or folder_env(env, "HOME")
    if home is None:
        home = pwd.getpwuid(os.geteuid()).pw_dir
    if home.endswith("/"):
        home = home[:-1]
    user = adjust(home + "/.ambrix")
    amb_tmp = folder_env(env, "AMBRIX_TMP")
    if amb_tmp:
        tmp = adjust(amb_tmp)
    elif os.path.exists(root + "/tmp"):
        tmp = root + "/tmp"
    else:
        tmp = adjust(env.get("TMPDIR") or "/tmp")
    for key, value in (("root", root), ("edir", edir), ("product", edir + "/all"),
                       ("sys", system), ("host", host), ("dc", dc), ("user", user),
                       ("tmp", tmp), ("error", int(error))):
        print(f"{key}={value}")
    print("--")
