# Customers, their placement in rooms and the spawner: part of sf_store. Customers queue at
# cash counters through the queue interface (customer_queue.h); the counters sit above.
target_sources(sf_store PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/customer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/want_images.cpp
  ${CMAKE_CURRENT_LIST_DIR}/chair_piza.cpp
  ${CMAKE_CURRENT_LIST_DIR}/customer_spawner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/room_customers.cpp)
target_link_libraries(sf_store PUBLIC sf_ui)
