# Addresses, contact data and release facts are settings of the build; they are compiled into
# src/utils/build_settings.cpp.
set(BREVIMO_API_BASE_URL "https://vezore.brevimo.de" CACHE STRING "Base address of the fax service (without /v3.0/rest)")
set(BREVIMO_HELP_URL "https://www.brevimo.de/hilfe" CACHE STRING "Help site")
set(BREVIMO_WEBSITE_URL "https://www.tessaro.de" CACHE STRING "The maker's web site")
set(BREVIMO_PORTAL_URL "https://portal.brevimo.de" CACHE STRING "Web portal (job pages live under /lumivex/jobs/{id})")
set(BREVIMO_CONTACT "Tessaro GmbH\\nMusterstraße 12\\n10115 Berlin\\nTelefon +49 30 1234567-0\\nFax +49 30 1234567-99"
    CACHE STRING "Contact block of the info dialog (lines separated by \\n)")
set(BREVIMO_REVISION "5425" CACHE STRING "Build revision shown in the support information (empty: taken from git)")
set(BREVIMO_INSTALLER_PUBLISHER "Tessaro GmbH" CACHE STRING "Publisher an update installer must be signed by")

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
