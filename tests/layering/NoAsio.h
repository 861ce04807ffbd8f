// Included last: fails to compile when a header included before it brought in Boost.Asio, whose
// every header includes its configuration header first.
#ifdef BOOST_ASIO_DETAIL_CONFIG_HPP
#error "Boost.Asio reached this file"
#endif
