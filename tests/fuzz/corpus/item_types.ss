Item { id: root
  B { id: b1 } B { id: b2 }
  Text { id: t font-size: 900000 text: "hi" }
}
---
property caption label.text
C { id: c1 } C { id: c2 } Text { id: label }
---
D { id: d1 } D { id: d2 } D { id: d3 }
---
Rectangle { id: r width: 10 height: 10 } ComboBox { id: combo }
