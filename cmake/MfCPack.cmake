# Packages of the install (scripts/package; on Windows scripts/package.ps1):
# on Linux a Debian package and a .tar.gz of the same tree, on Windows a .zip
# of the portable folder.
set(CPACK_PACKAGE_NAME "${MF_UNIX_NAME}")
set(CPACK_PACKAGE_VENDOR "ミルフォナ")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "collab stream description writer (ミルフォナ MF-72)")
set(CPACK_PACKAGE_DESCRIPTION
  "Mirufona (ミルフォナ, model MF-72) keeps the people you stream together with\n"
  "(names, nicknames, streaming sites and links) and writes the text of a\n"
  "collab stream's description box from a template, counted against the\n"
  "5000-character limit and ready to paste. Japanese user interface. Works\n"
  "offline and keeps the data in ~/.local/share/mirufona.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGE_CONTACT "${MF_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Mirufona")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR "ZIP")
  # The folder inside the zip has no version, so that Explorer's
  # "すべて展開" gives ...\Mirufona-1.0-windows-x64\Mirufona. CPack names the
  # zip after that folder; scripts/package and scripts/package.ps1 give it
  # the versioned name (MF_ZIP_NAME, below) afterwards.
  set(CPACK_PACKAGE_FILE_NAME "Mirufona")
else()
  set(CPACK_GENERATOR "DEB;TGZ")
  set(CPACK_PACKAGE_FILE_NAME "${MF_UNIX_NAME}-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}")
  # The Debian package installs under /usr like any other.
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
  set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
  # The library packages (Qt, ICU, the C++ runtime) come from dpkg-shlibdeps.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The Japanese interface needs a Japanese font to be readable, and Qt's
  # own words (standard buttons, file dialogs) come from Qt's translations.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk | fonts-ipafont-gothic | fonts-vlgothic, fonts-noto-color-emoji, qt6-translations-l10n")
endif()

include(CPack)

if(WIN32)
  set(MF_ZIP_NAME "Mirufona-${PROJECT_VERSION}-windows-x64" CACHE INTERNAL "")
endif()
