// The user database of POSIX, which Windows does not have: no entry is
// ever found, so the home folder comes from the environment.
#pragma once

struct passwd {
  char* pw_name;
  char* pw_dir;
};

inline unsigned getuid() { return 0; }
inline passwd* getpwuid(unsigned /*user*/) { return nullptr; }
