# Where an install puts things. The program looks for `assets/` beside its own
# executable and, unless told otherwise, keeps its data there too.
#
# Windows: one flat, portable folder (program, Qt's libraries, assets/,
# THIRD-PARTY.txt), and the data beside the program.
# Elsewhere: the program with its assets and notice in a private folder
# (lib/mirufona), and a launcher in bin/ that points the data at the user's
# own data folder, because nobody may write beside a program under /usr.
include(GNUInstallDirs)

if(WIN32)
  set(MF_INSTALL_APPDIR "." CACHE STRING "Folder for the program, assets/ and THIRD-PARTY.txt (relative to the prefix)")
else()
  set(MF_INSTALL_APPDIR "lib/mirufona" CACHE STRING "Folder for the program, assets/ and THIRD-PARTY.txt (relative to the prefix)")
endif()

# The reverse-DNS name of the desktop entry, the icon and the AppStream data.
set(MF_APP_ID "jp.mirufona.Mirufona" CACHE STRING "Desktop application id")
# Name of the launcher and of the data folder under $XDG_DATA_HOME.
set(MF_UNIX_NAME "mirufona" CACHE INTERNAL "")

# Who makes the packages, as "Name <address>": the packages' maintainer and,
# by name, the company of the Windows program's version information.
set(MF_PACKAGE_MAINTAINER "Mirufona developers <mirufona@example.com>" CACHE STRING
  "Maintainer of the packages, as \"Name <address>\"")
