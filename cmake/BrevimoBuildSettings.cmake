# Addresses, contact data and release facts are settings of the build; they are compiled into
# src/utils/build_settings.cpp.
set(BREVIMO_API_BASE_URL "https://vezore.brevimo.de" CACHE STRING "Base address of the fax service (without /v3.0/rest)")
set(BREVIMO_HELP_URL "https://www.brevimo.de/hilfe" CACHE STRING "Help site")
set(BREVIMO_WEBSITE_URL "https://www.tessaro.de" CACHE STRING "The maker's web site")
set(BREVIMO_PORTAL_URL "https://portal.brevimo.de" CACHE STRING "Web portal (job pages live under /lumivex/jobs/{id})")
set(BREVIMO_CONTACT "Tessaro GmbH\\nMusterstraße 12\\n10115 Berlin\\nTelefon +49 30 1234567-0\\nFax +49 30 1234567-99"
    CACHE STRING "Contact block of the info dialog (lines separated by \\n)")
set(BREVIMO_REVISION "5425" CACHE STRING "Build revision shown in the support information (empty: taken from git)")
# The update installer's signing certificate: its full subject, and the subject of the certificate
# authority that issued it, each as "KEY=value" parts separated by ";" (the subject with at least CN, O and
# C). Compared as a whole; without both every installer is refused.
set(BREVIMO_INSTALLER_PUBLISHER "CN=Tessaro GmbH;O=Tessaro GmbH;C=DE" CACHE STRING
    "Subject of the certificate an update installer must be signed with (CN=…;O=…;C=…)")
set(BREVIMO_INSTALLER_ISSUER "" CACHE STRING
    "Subject of the certificate authority that issued the installer's signing certificate (CN=…;O=…;C=…)")
if(WIN32 AND BREVIMO_INSTALLER_ISSUER STREQUAL "")
    message(WARNING "BREVIMO_INSTALLER_ISSUER is empty: this build refuses every update installer. "
                    "A release build names the certificate authority that issues Tessaro's signing certificate.")
endif()
set(BREVIMO_UPDATE_SIZE_LIMIT "1073741824" CACHE STRING "Largest update installer that is downloaded, in bytes")
# Update installers come over https only. Test builds (scripts/test) turn this on so that the tests can
# serve installers from this computer over plain http; a release build leaves it off.
option(BREVIMO_UPDATE_LOOPBACK_HTTP "Accept plain http update downloads from a loopback address (tests only)" OFF)
if(BREVIMO_UPDATE_LOOPBACK_HTTP)
    set(BREVIMO_UPDATE_LOOPBACK_HTTP_VALUE "true")
else()
    set(BREVIMO_UPDATE_LOOPBACK_HTTP_VALUE "false")
endif()
set(BREVIMO_RECIPIENT_LIMIT "10000" CACHE STRING "Most recipients of one job that brevimo-cli send takes")

if(BREVIMO_REVISION STREQUAL "")
    find_package(Git QUIET)
    if(GIT_FOUND)
        execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short HEAD
            WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
            OUTPUT_VARIABLE _brevimo_rev OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
    if(NOT _brevimo_rev)
        set(_brevimo_rev "unbekannt")
    endif()
    set(BREVIMO_REVISION_TEXT "${_brevimo_rev}")
else()
    set(BREVIMO_REVISION_TEXT "${BREVIMO_REVISION}")
endif()
