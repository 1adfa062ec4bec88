# The ad banner controller of the capture screen and the small command framework it belongs to.
file(GLOB APP_ADWHIRL_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/AD/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/AD/*.h)
add_library(app_adwhirl STATIC ${APP_ADWHIRL_SOURCES})
target_include_directories(app_adwhirl PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(app_adwhirl PUBLIC plat_clients plat_ui app_widgets)
# The last known location for ad targeting, when the platform's sensors are built.
if(TARGET plat_sensors)
  target_link_libraries(app_adwhirl PRIVATE plat_sensors)
  target_compile_definitions(app_adwhirl PRIVATE PANO_HAVE_SENSORS)
endif()
