# What a host needs: the module, the platform library, their headers and the CMake package "qData".

include(CMakePackageConfigHelpers)
include(GNUInstallDirs)

set(headers "${CMAKE_INSTALL_INCLUDEDIR}/qData")
set(package "${CMAKE_INSTALL_LIBDIR}/cmake/qData")

set_target_properties(qdata PROPERTIES EXPORT_NAME module INSTALL_RPATH "$ORIGIN")
set_target_properties(qdata_api PROPERTIES EXPORT_NAME api)
set_target_properties(qdata_platform PROPERTIES EXPORT_NAME platform)

install(TARGETS qdata qdata_api qdata_platform EXPORT qData INCLUDES DESTINATION "${headers}")
install(DIRECTORY include/qdata platform DESTINATION "${headers}" FILES_MATCHING PATTERN "*.h")
install(EXPORT qData NAMESPACE qData:: FILE qDataTargets.cmake DESTINATION "${package}")

write_basic_package_version_file(qDataConfigVersion.cmake COMPATIBILITY SameMinorVersion)
install(FILES cmake/qDataConfig.cmake "${PROJECT_BINARY_DIR}/qDataConfigVersion.cmake" DESTINATION "${package}")

# The same names for a host that is built in this tree.
add_library(qData::module ALIAS qdata)
add_library(qData::api ALIAS qdata_api)
