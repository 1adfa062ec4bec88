# The sharing framework: share item, user record, request, helper with the credential store, form
# screen, the sharer base class, the OAuth sharer with its authorisation page, and the service sharers
# (Sharers/Services/<service>); the framework bundle's resources are copied into the app bundle.
set(_p ${CMAKE_CURRENT_SOURCE_DIR}/Plovik)
file(GLOB_RECURSE PLOVIK_SOURCES CONFIGURE_DEPENDS
     ${_p}/Core/*.h ${_p}/Core/*.cpp ${_p}/UI/*.h ${_p}/UI/*.cpp
     ${_p}/Sharers/*.h ${_p}/Sharers/*.cpp)
add_library(app_plovik STATIC ${PLOVIK_SOURCES})
target_include_directories(app_plovik PUBLIC
  ${_p}/Core ${_p}/Core/BaseSharerClasses ${_p}/Core/Helpers ${_p}/Core/Categories ${_p}/UI
  ${_p}/Sharers/Actions ${_p}/Sharers/Services)
target_link_libraries(app_plovik PUBLIC app_widgets plat_ui plat_web plat_oauth plat_media plat_security plat_foundation
                      plat_snsclients Qt6::Network)

set(_pr ${CMAKE_SOURCE_DIR}/resources/plovik)
configure_file(${_pr}/PLVSharers.plist "${PANO_BUNDLE_DIR}/PLVSharers.plist" COPYONLY)
file(GLOB _plv_tables CONFIGURE_DEPENDS "${_pr}/PLVBundle.bundle/*.strings")
foreach(t ${_plv_tables})
  get_filename_component(n ${t} NAME)
  configure_file(${t} "${PANO_BUNDLE_DIR}/PLVBundle.bundle/${n}" COPYONLY)
endforeach()

# The place search, and the mixi sharer with its client library and its "MixiConfig" resource.
file(GLOB_RECURSE _plv_location CONFIGURE_DEPENDS ${_p}/Location/*.h ${_p}/Location/*.cpp)
target_sources(app_plovik PRIVATE ${_plv_location})
target_include_directories(app_plovik PUBLIC ${_p}/Location ${_p}/Sharers/Services/Mixi)
target_link_libraries(app_plovik PUBLIC plat_mixiclient)
configure_file(${_p}/Sharers/Services/Mixi/MixiConfig.plist "${PANO_BUNDLE_DIR}/MixiConfig.plist" COPYONLY)
