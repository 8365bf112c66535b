# The Debian package, made by `cpack -G DEB` in a build directory (scripts/package.sh does it
# all in build-package/). Its Depends come from the programs' libraries through dpkg-shlibdeps
# (package dpkg-dev): Qt 6 Widgets, Svg and D-Bus, SDL2, SDL2_mixer, libical and what they
# need. The X11 and offscreen platform plugins come in libqt6gui6 itself; SDL2_mixer's package
# depends on its Ogg, Opus, FLAC and MP3 decoders.
set(CPACK_PACKAGE_NAME quillane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quillane maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop reminder program for dated events and holidays")
# The long description, in lines short enough for the package tools' 80 columns.
set(CPACK_PACKAGE_DESCRIPTION "\
Quillane keeps your dated events (birthdays, bills, anniversaries, meetings;
once, monthly or yearly, each with its own notice days) and a table of
holidays, and shows in one list, sorted by date, what falls due, with the days
left, the weekday and the age. quillane-list prints the same list on a
terminal.")
set(CPACK_PACKAGE_CONTACT
    "Quillane maintainers <maintainers@users.noreply.c-seed-b4c7ea9f.example>")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

# The desktop entry names the launcher by the prefix it is installed under (see the install
# rules), so the package is staged with DESTDIR and the prefix the package installs to: the
# entry then reads Exec=/usr/bin/quillane-launcher, whatever prefix this build was given.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The icon theme the desktop looks the icon up in. The Wayland platform plugin only gives a
# native window on a Wayland desktop (without it Qt uses X11 through XWayland) and brings
# Qt Quick with it, so it is only suggested.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS hicolor-icon-theme)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS qt6-wayland)

include(CPack)
