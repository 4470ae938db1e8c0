# qData::api is what a host links; qData::module is the library that it loads at run time.
include(CMakeFindDependencyMacro)
find_dependency(Threads)
include("${CMAKE_CURRENT_LIST_DIR}/qDataTargets.cmake")
