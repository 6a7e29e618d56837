# The synchronisation area needs nothing beyond the core and the service's own library; its
# benchmark is bench/service_sync_bench.cpp.
