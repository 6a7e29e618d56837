// English texts.
const en = {
  homePage: {
    loading: 'Loading...',
  },
};

export default en;
