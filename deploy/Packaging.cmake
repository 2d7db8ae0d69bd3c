# Installation into /usr and the Debian package (scripts/package: cpack's DEB generator).
include(GNUInstallDirs)

set(VALMORKA_SHARE ${CMAKE_INSTALL_DATADIR}/valmorka)
set(linux ${PROJECT_SOURCE_DIR}/deploy/linux)

if(TARGET valmorka)
  install(TARGETS valmorka RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(TARGETS valmorka-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${PROJECT_SOURCE_DIR}/deploy/Nasazeni.cfg ${PROJECT_SOURCE_DIR}/deploy/Cenik.csv
        DESTINATION ${VALMORKA_SHARE})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/manual/ DESTINATION ${VALMORKA_SHARE}/manual OPTIONAL)
# For the technician: the schema and WSDL of EET 2.0, and copies of the I.CA certificates the
# service's signer chains to (to be compared with I.CA's own publication before they go into Cert/).
install(FILES ${PROJECT_SOURCE_DIR}/tests/data/eet2/EETXMLSchema.xsd ${PROJECT_SOURCE_DIR}/tests/data/eet2/EETServiceSOAP.wsdl
              ${PROJECT_SOURCE_DIR}/tests/data/eet2/observed/ica-public-ca-rsa-06-2022+root-ca-rsa-05-2022.pem
        DESTINATION ${VALMORKA_SHARE}/eet2)
install(FILES ${linux}/eet2-README DESTINATION ${VALMORKA_SHARE}/eet2 RENAME README)

install(FILES ${linux}/valmorka.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${linux}/valmorka.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(PROGRAMS ${linux}/valmorka-kiosk DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/valmorka)
install(FILES ${linux}/valmorka-kiosk.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/xsessions)
install(FILES ${linux}/valmorka.service DESTINATION lib/systemd/user)

# Debian's documentation: copyright, a compressed changelog and manual pages.
set(doc ${CMAKE_INSTALL_DATADIR}/doc/valmorka)
set(generated ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${generated})
string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE ${generated}/changelog
     "valmorka (${PROJECT_VERSION}) stable; urgency=medium\n\n  * Release ${PROJECT_VERSION}.\n\n"
     " -- Valmorka <podpora@valmorka.cz>  ${changelog_date}\n")
foreach(page changelog valmorka.1 valmorka-cli.1)
  if(page STREQUAL "changelog")
    set(source ${generated}/changelog)
  else()
    set(source ${linux}/${page})
  endif()
  add_custom_command(OUTPUT ${generated}/${page}.gz COMMAND gzip -9n -c ${source} > ${generated}/${page}.gz
                     DEPENDS ${source} VERBATIM)
  list(APPEND compressed ${generated}/${page}.gz)
endforeach()
add_custom_target(valmorka_package_docs ALL DEPENDS ${compressed})
install(FILES ${linux}/copyright ${generated}/changelog.gz DESTINATION ${doc})
install(FILES ${linux}/60-valmorka-printer.rules DESTINATION ${doc}/examples)
install(FILES ${generated}/valmorka.1.gz ${generated}/valmorka-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME valmorka)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Valmorka <podpora@valmorka.cz>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "touch-screen point of sale with stock keeping for small shops")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "Valmorka is a till for one cashier: goods sold from colour buttons or by\n"
       "scanned code into one of three open accounts, receipts on a receipt printer,\n"
       "stock cards and categories, closing reports with CSV, XLS and RTF exports,\n"
       "mail, and registration of sales with the Czech EET service. The screens\n"
       "and messages are in Czech.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                                WORLD_READ WORLD_EXECUTE)
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE deb_arch OUTPUT_STRIP_TRAILING_WHITESPACE
                ERROR_QUIET)
if(NOT deb_arch)
  set(deb_arch amd64)
endif()
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${deb_arch})
set(CPACK_DEBIAN_FILE_NAME "valmorka_${PROJECT_VERSION}_${deb_arch}.deb")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.valmorka.cz")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the program starts or loads by name, beside the libraries it links: libcurl, libpq and libgsf
# are opened at their first use (src/*/*_library.cpp), so dpkg-shlibdeps does not see them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "cups-client, fonts-liberation2, qt6-translations-l10n, qt6-qpa-plugins, libcurl4, libpq5, libgsf-1-114")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
